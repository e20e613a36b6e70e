// The standard registry entries of an in-process COM class under HKEY_CLASSES_ROOT.
#pragma once

#include <windows.h>

#include <string>

namespace com {

struct ClassEntries {
  CLSID clsid;
  std::wstring prog_id;
  std::wstring description;
  std::wstring server_path;
  std::wstring threading_model;
  GUID type_lib;
  std::wstring version;
};

// CLSID\{clsid} (default: description) with InprocServer32 (default: path; ThreadingModel),
// ProgID, TypeLib and Version; <ProgID> (default: description) with CLSID. Raises com::Error.
void WriteClassEntries(const ClassEntries& entries);

// Deletes CLSID\{clsid} and the ProgID's key, the latter only while it names this class.
void DeleteClassEntries(const CLSID& clsid, const std::wstring& prog_id);

}  // namespace com
