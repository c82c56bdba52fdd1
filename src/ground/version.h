// The program's version, as the banner and the files it writes name it.
#pragma once

namespace zentrek {

constexpr const char* program_version = "1.0.0";

}  // namespace zentrek
