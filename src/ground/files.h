// The files a run opens by name: its output (an exchange file, a database;
// standard output when none is named) and its input.  Both openers end the
// run on failure, after "errno=%d in file %s\n" on the error stream.
#pragma once

#include <cstdio>
#include <string>

namespace zentrek {

class output_stream {
 public:
  explicit output_stream(std::FILE* error) : error_(error) {}
  ~output_stream();
  output_stream(const output_stream&) = delete;
  output_stream& operator=(const output_stream&) = delete;

  std::FILE* get() const { return file_; }

  // Opens name with mode "w+b" as the output (closing an earlier output
  // file).  On failure ends the run with "Cant open output file ".
  void open(const std::string& name);

  // Closes the output file, if one is open, and makes standard output (or
  // the stream given to use_stream) the output again.  False when some of
  // what was written to the file could not be written out (a full disk, an
  // I/O error); errno tells why.
  bool close();

  // close for a file the run goes on after: one that could not be written
  // out ends the run with "\nCould not write NAME: REASON\n".
  void close_or_finish();

  // Makes an open stream (standard output, a test's memory file) the output
  // when no file is open.
  void use_stream(std::FILE* stream);

  bool is_file() const { return is_file_; }
  const std::string& name() const { return name_; }

 private:
  std::FILE* error_;
  std::FILE* stream_ = stdout;  // the output when no file is open
  std::FILE* file_ = stdout;
  bool is_file_ = false;
  std::string name_;
};

class input_stream {
 public:
  explicit input_stream(std::FILE* error) : error_(error) {}
  ~input_stream() { close(); }
  input_stream(const input_stream&) = delete;
  input_stream& operator=(const input_stream&) = delete;

  std::FILE* get() const { return file_; }

  // Opens name with mode "rb" as the input.  On failure ends the run with
  // "Cant open Input file ".
  void open(const std::string& name);
  void close();

 private:
  std::FILE* error_;
  std::FILE* file_ = nullptr;
};

}  // namespace zentrek
