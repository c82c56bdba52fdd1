// A pseudo-terminal that another program opens as a serial GPS (gpsd, a
// chart plotter): zentrek holds its master side and writes sentences
// there; a symbolic link at the path the user gave points at its slave
// side, and goes when the feed is closed.  The slave side is raw (no echo,
// no line ending translation) and kept open here, so that the settings stay
// and a reader that comes and goes finds the line as it left it.
//
// Writes never wait: what the terminal cannot take (no reader, a reader
// that is behind) is dropped, as a live fix is worth nothing late.
#pragma once

#include <string>

namespace zentrek {

class pty_feed {
 public:
  pty_feed() = default;
  ~pty_feed() { close(); }
  pty_feed(const pty_feed&) = delete;
  pty_feed& operator=(const pty_feed&) = delete;

  // Makes the terminal and the link at path.  A path that exists as
  // anything but a symbolic link is left alone.  Returns an empty text, or
  // the reason it could not be done.
  std::string open(const std::string& path);

  // The slave device ("/dev/pts/3").
  const std::string& device() const { return device_; }

  // Writes text, or as much of it as the terminal takes now.
  void write(const std::string& text);

  // Removes the link and closes the terminal; safe to call more than once.
  void close();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string link_;
  std::string device_;
};

}  // namespace zentrek
