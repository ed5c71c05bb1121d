// Pictures of a drawing page as it stands: every shape drawn from its
// geometry cells, with its text, line pattern and arrowheads, and a legend
// of the line ends beside the page. One drawing code writes SVG, PNG and PDF.
//
// The SVG also carries every text it shows as real (invisible) text laid over
// the glyphs, so that a browser can find and select it and a reader of the
// file can tell what it says and where.
#pragma once

#include <filesystem>
#include <string>

#include "host/memory_host.h"

namespace picture {

enum class Format { kSvg, kPng, kPdf };

struct Options {
  double pngDotsPerInch = 160;
  bool legend = true;
};

// Text made safe to stand in XML or HTML markup: the five special characters
// as entities, control characters other than tab and line feed as blanks.
std::string EscapeMarkup(const std::string& text);

// The format a file name's extension asks for (.svg, .png, .pdf, any case).
bool FormatForPath(const std::filesystem::path& path, Format& format);

// The picture as SVG text, PNG or PDF bytes. False with `error` when cairo
// cannot make it.
bool RenderPicture(const host::MemPage& page, Format format, std::string& bytes, std::string& error,
                   const Options& options = {});

// Writes the picture in the format of the file's extension: into a new file
// beside `path`, renamed over it, so a failure leaves no half-written file.
// False with `error` saying which file and why.
bool WritePicture(const host::MemPage& page, const std::filesystem::path& path, std::string& error,
                  const Options& options = {});

}  // namespace picture
