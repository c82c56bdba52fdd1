// The command line: the input split at blanks, tabs, line ends and NULs into
// arguments for the program, run in process on a context of its own: error,
// screen and output streams in memory, the fake console of the tests as
// keyboard (no terminal is touched, no key ever comes), and the ending
// performed as the program performs it.  No real serial port is ever opened:
// every -S of the input is dropped and the port is a path that does not
// exist, so the modes that need a line end there.  Arguments holding a "/"
// after their first character are dropped too, so that no file outside the
// private directory is named.  The directory holds a small exchange file
// "in.txt" and a database "wypts.odb" for the conversions and the listing to
// read.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/run_context.h"
#include "fuzz_support.h"
#include "ground/ending.h"
#include "support/fakes.h"

using namespace zentrek;

namespace {

constexpr std::size_t max_arguments = 16;

const char exchange_text[] =
    "\nD  100\tWGS 84\n"
    "\nW  ALPHA  N51 28.6400 W000 00.8800 Wed Feb 05 14:03:09 1997 FIRST\n"
    "\nW  BETA   S33 51.5400 E151 12.8400 Wed Feb 05 14:03:09 1997 \n"
    "Route Data\n"
    "R  01 ROUTE ONE\n"
    "WR ALPHA \n"
    "WR BETA  \n"
    "\nE  01  End of Route data\n"
    "\nP  ALPHA  01.5 alarm nm\n"
    "T  N51 28.6400 W000 00.8800 Wed Feb 05 14:03:09 1997\n";

// An OPL database as -J writes it (fuzz/corpus/odb/from_export: three
// waypoints), for -Q to list.
const uint8_t database_bytes[] = {
    0x4f, 0x50, 0x4c, 0x44, 0x61, 0x74, 0x61, 0x62, 0x61, 0x73, 0x65, 0x46,
    0x69, 0x6c, 0x65, 0x00, 0x1f, 0x11, 0x16, 0x00, 0x0f, 0x11, 0x05, 0x20,
    0x00, 0x03, 0x02, 0x02, 0x03, 0x1f, 0x10, 0x01, 0x00, 0x06, 0x41, 0x4c,
    0x50, 0x48, 0x41, 0x20, 0x00, 0x00, 0x8c, 0x1a, 0x0a, 0xbd, 0x49, 0x40,
    0x00, 0x00, 0x00, 0x40, 0x86, 0xc4, 0x8a, 0xbf, 0x05, 0x46, 0x49, 0x52,
    0x53, 0x54, 0x1a, 0x10, 0x02, 0x00, 0x06, 0x42, 0x45, 0x54, 0x41, 0x20,
    0x20, 0x00, 0x00, 0x1c, 0x35, 0x0a, 0xee, 0x40, 0xc0, 0x00, 0x00, 0xec,
    0x75, 0xe0, 0xe6, 0x62, 0x40, 0x00, 0x23, 0x10, 0x03, 0x00, 0x06, 0x47,
    0x41, 0x4d, 0x4d, 0x41, 0x20, 0x00, 0x00, 0xc4, 0x74, 0x42, 0x16, 0x44,
    0x40, 0x00, 0x00, 0xa8, 0x1e, 0x06, 0x46, 0x5a, 0xc0, 0x09, 0x54, 0x48,
    0x49, 0x52, 0x44, 0x20, 0x4f, 0x4e, 0x45,
};

// A stream in memory, freed with it.
class memory_stream {
 public:
  memory_stream() : file_(open_memstream(&text_, &size_)) {
    if (!file_) std::abort();
  }
  ~memory_stream() {
    std::fclose(file_);
    std::free(text_);
  }
  memory_stream(const memory_stream&) = delete;
  memory_stream& operator=(const memory_stream&) = delete;
  std::FILE* get() const { return file_; }

 private:
  char* text_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

bool dropped(const std::string& arg) {
  if (arg.size() >= 2 && (arg[0] == '-' || arg[0] == '/') && std::toupper(static_cast<unsigned char>(arg[1])) == 'S')
    return true;
  return arg.find('/', 1) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const fuzzing::in_work_directory here;
  fuzzing::write_bytes("in.txt", reinterpret_cast<const uint8_t*>(exchange_text), sizeof exchange_text - 1);
  fuzzing::write_bytes("wypts.odb", database_bytes, sizeof database_bytes);

  std::vector<std::string> args = {"zentrek"};
  std::string current;
  const auto end_argument = [&] {
    if (!current.empty() && !dropped(current) && args.size() < max_arguments) args.push_back(current);
    current.clear();
  };
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0') {
      end_argument();
    } else {
      current.push_back(c);
    }
  }
  end_argument();
  args.push_back("-S" + fuzzing::work_directory() + "/no-such-port");

  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The program's run, as run_program makes it, on a context of the target's.
  testing::fake_console keyboard;
  memory_stream error;
  memory_stream screen;
  memory_stream output;
  run_context context(error.get(), screen.get(), keyboard);
  context.output.use_stream(output.get());
  int status = -1;
  try {
    run(static_cast<int>(args.size()), argv.data(), context);
  } catch (const run_ending& ending) {
    status = end_run(context, ending);
  } catch (const std::exception& fault) {
    // As the program does: whatever went wrong, the files are closed and
    // the port put back.
    status = end_run(context, run_ending{std::string("\nInternal error: ") + fault.what() + "\n"});
  }
  // Every run ends through finish, done (0) or failed (1).
  if (status != 0 && status != 1) std::abort();
  return 0;
}
