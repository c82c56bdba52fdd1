// Text as it may appear in an XML 1.0 document.
#pragma once

#include <string>
#include <string_view>

namespace zentrek::gpx {

// Appends text to out as XML character data (also safe inside a quoted
// attribute):
//  - & < > " ' become &amp; &lt; &gt; &quot; &apos;, and CR becomes &#13;
//    so that a reader gets it back instead of a line feed;
//  - tab and line feed pass; the other C0 controls (which XML 1.0 forbids)
//    are dropped, and so are U+FFFE and U+FFFF;
//  - well-formed UTF-8 passes unchanged; every byte that is not part of a
//    well-formed UTF-8 sequence (a stray continuation byte, an overlong or
//    surrogate form, a truncated sequence) is taken as a Latin-1 character
//    and written as its UTF-8 form, since the receivers' texts are 8-bit.
void append_xml_text(std::string& out, std::string_view text);

}  // namespace zentrek::gpx
