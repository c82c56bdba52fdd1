// The files a run opens by name: its output (an exchange file, a database;
// standard output when none is named) and its input.  Both openers end the
// run on failure, after "errno=%d in file %s\n" and the reason in words on a
// line of its own on the error stream.
//
// An output file is written to a temporary file beside it and renamed into
// place when it is done, so that a run that fails never leaves half a file
// (or an emptied one) under the name asked for: what it wrote after its
// opening lines is kept as NAME.partial instead, and NAME stays as it was.
// A name that is not a regular file (/dev/null, a terminal, a pipe) is
// written directly.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zentrek {

class output_stream {
 public:
  explicit output_stream(std::FILE* error) : error_(error) {}
  // An output still open is dropped: its temporary file is removed.
  ~output_stream();
  output_stream(const output_stream&) = delete;
  output_stream& operator=(const output_stream&) = delete;

  std::FILE* get() const { return file_; }

  // Opens name as the output (closing an earlier output file first).  On
  // failure ends the run with "Cant open output file ".
  void open(const std::string& name);

  // What has been written so far is the file's opening (a datum line, a
  // database header), not records: a run that fails before writing more
  // leaves no NAME.partial.
  void opening_written();

  // Writes the output file out and puts it in place under its name; then
  // standard output (or the stream given to use_stream) is the output again.
  // False when some of it could not be written (errno tells why): the file
  // is then left as after abandon.  True when no file is open.
  bool close();

  // close for a file the run goes on after: one that could not be written
  // out ends the run with "\nCould not write NAME: REASON\n".
  void close_or_finish();

  // The run failed: the output file is closed without replacing its name.
  // When records were written they are kept as NAME.partial (listed by
  // partials()), else the temporary file is removed.  False when what was
  // written could not be written out.
  bool abandon();

  // A file of records kept under its own name for a run that failed (a
  // GPX download cut short): the ending names it with the others.
  void note_partial(const std::string& name) { partials_.push_back(name); }
  const std::vector<std::string>& partials() const { return partials_; }

  // Makes an open stream (standard output, a test's memory file) the output
  // when no file is open.
  void use_stream(std::FILE* stream);

  bool is_file() const { return is_file_; }
  const std::string& name() const { return name_; }

 private:
  // Closes the file; false (errno set) when what was written did not all
  // reach it.
  bool close_file();

  std::FILE* error_;
  std::FILE* stream_ = stdout;  // the output when no file is open
  std::FILE* file_ = stdout;
  bool is_file_ = false;
  std::string name_;       // as typed
  std::string target_;     // the file the rename replaces (a link's target)
  std::string temporary_;  // empty when written directly
  long opening_end_ = 0;   // bytes of the opening
  int mode_ = 0666;        // permissions the file gets
  std::vector<std::string> partials_;
};

// A log written directly under its own name as it grows, each entry
// flushed as it is written, so that another program can follow it and a
// run cut short keeps every entry written (a live feed, where a file put in
// place at the end would be of no use).  Opening ends the run as
// output_stream's does; an entry that cannot be written ends it with
// "\nCould not write NAME: REASON\n".
class stream_log {
 public:
  explicit stream_log(std::FILE* error) : error_(error) {}
  ~stream_log() { close(); }
  stream_log(const stream_log&) = delete;
  stream_log& operator=(const stream_log&) = delete;

  void open(const std::string& name);
  void write(const std::string& entry);
  // False (errno set) when what was written did not all reach the file.
  bool close();
  const std::string& name() const { return name_; }

 private:
  std::FILE* error_;
  std::FILE* file_ = nullptr;
  std::string name_;
};

class input_stream {
 public:
  explicit input_stream(std::FILE* error) : error_(error) {}
  ~input_stream() { close(); }
  input_stream(const input_stream&) = delete;
  input_stream& operator=(const input_stream&) = delete;

  std::FILE* get() const { return file_; }

  // Opens name with mode "rb" as the input.  On failure (a directory
  // included) ends the run with "Cant open Input file ".
  void open(const std::string& name);
  void close();

  // True when name is the file open as the input (the same file under
  // another name or through a link included).
  bool is_same_file(const std::string& name) const;
  const std::string& name() const { return name_; }

 private:
  std::FILE* error_;
  std::FILE* file_ = nullptr;
  std::string name_;
};

// "errno=%d in file %s\n" and the reason in words on a line of its own.
void write_file_error(std::FILE* error, int error_number, const std::string& name);

}  // namespace zentrek
