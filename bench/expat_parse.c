/* The bare expat parse the GPX benchmark compares the reader with: the
   file fed in 64 KiB blocks to a namespace-aware parser whose handlers do
   nothing.  Exit status 1 when the file is not well-formed. */
#include <expat.h>
#include <stdio.h>

static void XMLCALL on_start(void *data, const XML_Char *name, const XML_Char **attributes) {
  (void)data; (void)name; (void)attributes;
}
static void XMLCALL on_end(void *data, const XML_Char *name) { (void)data; (void)name; }
static void XMLCALL on_text(void *data, const XML_Char *text, int length) { (void)data; (void)text; (void)length; }

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  FILE *in = fopen(argv[1], "rb");
  if (!in) return 2;
  XML_Parser parser = XML_ParserCreateNS(NULL, ' ');
  XML_SetElementHandler(parser, on_start, on_end);
  XML_SetCharacterDataHandler(parser, on_text);
  for (;;) {
    void *buffer = XML_GetBuffer(parser, 64 * 1024);
    if (!buffer) return 1;
    const size_t got = fread(buffer, 1, 64 * 1024, in);
    if (XML_ParseBuffer(parser, (int)got, got == 0) == XML_STATUS_ERROR) return 1;
    if (got == 0) break;
  }
  XML_ParserFree(parser);
  fclose(in);
  return 0;
}
