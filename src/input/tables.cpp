#include "input/tables.h"

namespace zentrek {

namespace {
// The four upload tables live in one block for the whole run: the route and
// proximity passes look identifiers up in what the waypoint pass stored.
upload_tables the_tables;
}  // namespace

upload_tables& tables() { return the_tables; }

}  // namespace zentrek
