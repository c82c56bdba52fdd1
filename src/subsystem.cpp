// Compiled into every subsystem library, so that a subsystem whose sources
// are still to come still forms a library.
