#pragma once

#include <filesystem>
#include <iosfwd>

// Reads the first page of a drawing file, calculates its network to
// stability, shows the last step on the drawing and prints the activity
// list; saves the drawing when a path is given. Returns the exit status.
int RunDrawing(const std::filesystem::path& drawingPath, const std::filesystem::path* savePath,
               std::ostream& trace);
