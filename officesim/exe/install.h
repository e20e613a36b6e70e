// A simulated host installed as Office installs its hosts: the application's ProgID (with
// CurVer) and versioned ProgID, its class as a local server (this executable), and the
// simulator's type library, so that clients in other processes reach the host through COM.
#pragma once

#include <windows.h>

#include <string>

#include "office/hosts.h"

namespace officesim {

// The class a host's application object is created by (its coclass in the type library).
const CLSID& ApplicationClassOf(office::TvntOfficeHostApp kind) noexcept;

// The major product version in an executable's version resource; 0 when it has none.
int ProductMajorVersion(const std::wstring& executable);

// "Excel.Application.11": the host's ProgID with the major version of its executable.
std::wstring VersionedProgId(office::TvntOfficeHostApp kind, int major_version);

// Writes the host's class entries under HKEY_CLASSES_ROOT with executable as the local
// server, and registers the type library embedded in it. Raises com::Error or
// platform::Win32Error; a failure leaves what was written before it.
void Install(office::TvntOfficeHostApp kind, const std::wstring& executable);

// Removes what Install wrote: the class, and each ProgID key while it still names the
// class. The type library stays registered while another simulated host is installed.
void Uninstall(office::TvntOfficeHostApp kind, const std::wstring& executable);

// True when the host's class is registered as a local server.
bool IsInstalled(office::TvntOfficeHostApp kind);

// The program that plays this Office version, as each Office version has its own: executable
// itself when its version resource names that version, else a copy in "Office<n>" beside it
// whose version resource says n (made when missing). Raises com::Error or platform::Win32Error.
std::wstring ProgramForVersion(const std::wstring& executable, int version);

// The keys an installed Office of this version has, HKEY_LOCAL_MACHINE
// "Software\Microsoft\Office\<n>.0\<host>\InstallRoot" with the program's folder as Path;
// RemoveOfficeKeys deletes the host's key again.
void WriteOfficeKeys(office::TvntOfficeHostApp kind, const std::wstring& executable, int version);
void RemoveOfficeKeys(office::TvntOfficeHostApp kind, int version);

}  // namespace officesim
