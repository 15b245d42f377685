#pragma once
// The file logic's whole surface for the commands, which use all three parts: reading a
// user-chosen path, the safe writer, and content held before its place is known.
#include "fileio/file_reading.h"
#include "fileio/held_file.h"
#include "fileio/safe_file.h"
