#include "office/addin_keys.h"

namespace office {

std::wstring AddInKey(TvntOfficeHostApp kind, std::wstring_view prog_id) {
  const bool outside_office = kind == ohaMapPoint || kind == ohaVisio;
  std::wstring key = outside_office ? L"\\Software\\Microsoft\\" : L"\\Software\\Microsoft\\Office\\";
  key += Host(kind).name;
  key += L"\\AddIns\\";
  key += prog_id;
  return key;
}

}  // namespace office
