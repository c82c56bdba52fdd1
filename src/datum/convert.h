// Rewriting an exchange file on another datum, and the OPL database files.
#pragma once

namespace zentrek {

// -X: the input file's W and T lines rewritten on conversion_datum.
void convert_file_datum();

// -J: "wypts.odb" (or the output stream) and one "%d.rte" per route.
void export_odb();

// -Q: lists "wypts.odb" as W lines on datum 75; 0, or -1 after an error.
int list_odb();

}  // namespace zentrek
