#pragma once

// Whether the program runs from a Microsoft Store installation, which updates itself through the
// store: its working directory then lies under C:\Program Files\WindowsApps.

#include <string_view>

namespace vq {

// Whether `path`, read with Windows path syntax, begins component by component with
// C:\Program Files\WindowsApps. Both slashes separate components; empty and "." components
// count for nothing; the drive letter matches in either case, folder names only exactly. A
// verbatim (\\?\) or UNC path, or a drive without a root (C:Program Files), never matches.
bool is_under_windows_apps(std::string_view path);

// The test above applied to the current working directory; false when that cannot be read.
bool is_from_microsoft_store();

}  // namespace vq
