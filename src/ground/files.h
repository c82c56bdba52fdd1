// The files a run opens by name: its output (an exchange file, a database;
// standard output when none is named) and its input.  Both openers end the
// run on failure, after "errno=%d in file %s\n" and the reason in words on a
// line of its own on the error stream.
//
// An output file is written to a temporary file beside it and put in place
// when it is done, so that a run that fails never leaves half a file (or an
// emptied one) under the name asked for: what it wrote after its opening
// lines is kept as NAME.partial instead, and NAME stays as it was.  The
// temporary file is made without a name (O_TMPFILE) where the file system
// allows it and linked in only when it is complete, so that a run killed on
// the way leaves nothing behind; elsewhere it is NAME.XXXXXX.  An existing
// file the user may not write is refused; a symbolic link stays and the file
// it names is replaced; the new file takes the replaced file's permissions
// (and its owner and group where the run may set them), a new one those the
// umask gives.
//
// Written directly, with nothing replaced: a name that stands for an open
// descriptor (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N), in the
// descriptor's own mode (a shell's >> stays appending), and every name that
// is not a regular file (/dev/null, a terminal, a pipe, a socket).
//
// A log read while it is written (the NMEA logger's) is a stream instead:
// open_log opens it under its own name, truncated, and write_log_entry
// writes each entry through to it.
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

  // Opens name as a log written in place while the run goes on: truncated,
  // or the open descriptor a name stands for as it is; a read-only file is
  // refused as open refuses it.  close and abandon keep what was written.
  void open_log(const std::string& name);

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
  // Flushes and closes the file, linking an unnamed temporary file in as
  // place_as first when that is given; false (errno set) when what was
  // written did not all reach it or could not be put in place.
  bool close_file(const std::string* place_as);
  // Opens name directly (a descriptor's name, a device, a pipe, a log),
  // truncating a regular file; false with errno set when it cannot.
  bool open_direct(const std::string& name, int descriptor);
  // Checks an existing file and the place its replacement is made in.
  void prepare_replacement(const std::string& name);

  std::FILE* error_;
  std::FILE* stream_ = stdout;  // the output when no file is open
  std::FILE* file_ = stdout;
  bool is_file_ = false;
  std::string name_;       // as typed
  std::string target_;     // the file the rename replaces (a link's target)
  std::string temporary_;  // the named temporary file; empty when there is none
  bool unnamed_ = false;   // an O_TMPFILE file is open, to be linked in
  int owner_ = -1;         // the replaced file's owner and group, -1 for none
  int group_ = -1;
  long opening_end_ = 0;   // bytes of the opening
  int mode_ = 0666;        // permissions the file gets
  std::vector<std::string> partials_;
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

// One entry of a log, written and flushed through to its file so that a
// reader (tail -f) sees it at once and a run killed later keeps it.  False,
// errno set, when it could not be written.
bool write_log_entry(std::FILE* log, const char* data, std::size_t size);

// The descriptor an output name stands for (/dev/stdout 1, /dev/stderr 2,
// /dev/fd/N and /proc/self/fd/N N), or -1 for any other name.
int descriptor_named(const std::string& name);

// "errno=%d in file %s\n" and the reason in words on a line of its own.
void write_file_error(std::FILE* error, int error_number, const std::string& name);

}  // namespace zentrek
