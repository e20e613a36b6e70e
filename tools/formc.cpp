// The form compiler: turns a module's text form into the binary stored form a plug-in embeds,
// and a binary form back into text for review.
//   formc compile <form.txt> <form.bin>
//   formc text <form.bin> [<form.txt>]     (standard output without a second file)
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "persist/error.h"
#include "persist/text_form.h"

namespace {

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw persist::Error("cannot open " + path);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw persist::Error("cannot write " + path);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw persist::Error("cannot write " + path);
}

int Usage() {
  std::cerr << "usage: formc compile <form.txt> <form.bin>\n"
               "       formc text <form.bin> [<form.txt>]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  try {
    if (command == "compile" && argc == 4) {
      const std::vector<std::uint8_t> text = ReadFile(argv[2]);
      const std::vector<std::uint8_t> form = persist::TextToForm(std::string(text.begin(), text.end()));
      WriteFile(argv[3], form.data(), form.size());
      return 0;
    }
    if (command == "text" && (argc == 3 || argc == 4)) {
      const std::string text = persist::FormToText(ReadFile(argv[2]));
      if (argc == 4) {
        WriteFile(argv[3], text.data(), text.size());
      } else {
        std::cout << text;
      }
      return 0;
    }
  } catch (const std::exception& error) {
    std::cerr << argv[2] << ": " << error.what() << "\n";
    return 1;
  }
  return Usage();
}
