#include "office/addin_keys.h"

#include "gtest/gtest.h"
#include "office/hosts.h"

namespace {

TEST(AddInKey, EveryHostsKey) {
  struct Case {
    office::TvntOfficeHostApp kind;
    const wchar_t* key;
  };
  const Case cases[] = {
      {office::ohaExcel, L"\\Software\\Microsoft\\Office\\Excel\\AddIns\\vntXLEditTest2.VNT_XLEditTest2"},
      {office::ohaWord, L"\\Software\\Microsoft\\Office\\Word\\AddIns\\vntXLEditTest2.VNT_XLEditTest2"},
      {office::ohaOutlook, L"\\Software\\Microsoft\\Office\\Outlook\\AddIns\\vntXLEditTest2.VNT_XLEditTest2"},
      {office::ohaPowerPoint, L"\\Software\\Microsoft\\Office\\PowerPoint\\AddIns\\vntXLEditTest2.VNT_XLEditTest2"},
      {office::ohaAccess, L"\\Software\\Microsoft\\Office\\Access\\AddIns\\vntXLEditTest2.VNT_XLEditTest2"},
      {office::ohaProject, L"\\Software\\Microsoft\\Office\\MS Project\\AddIns\\vntXLEditTest2.VNT_XLEditTest2"},
      {office::ohaFrontPage, L"\\Software\\Microsoft\\Office\\FrontPage\\AddIns\\vntXLEditTest2.VNT_XLEditTest2"},
      {office::ohaMapPoint, L"\\Software\\Microsoft\\MapPoint\\AddIns\\vntXLEditTest2.VNT_XLEditTest2"},
      {office::ohaVisio, L"\\Software\\Microsoft\\Visio\\AddIns\\vntXLEditTest2.VNT_XLEditTest2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(office::AddInKey(c.kind, L"vntXLEditTest2.VNT_XLEditTest2"), c.key) << c.kind;
  }
}

TEST(HostTable, OrdinalsAndSets) {
  for (int i = 0; i < office::kHostCount; ++i) {
    ASSERT_TRUE(office::HostFromOrdinal(i).has_value());
    EXPECT_EQ(office::Host(*office::HostFromOrdinal(i)).kind, i) << "table order is the ordinal order";
  }
  EXPECT_FALSE(office::HostFromOrdinal(-1).has_value());
  EXPECT_FALSE(office::HostFromOrdinal(9).has_value());
  const office::TvntHostAppSet set = office::HostSet(office::ohaExcel) | office::HostSet(office::ohaVisio);
  EXPECT_EQ(set, 0x0101);
  EXPECT_TRUE(office::Contains(set, office::ohaVisio));
  EXPECT_FALSE(office::Contains(set, office::ohaWord));
}

}  // namespace
