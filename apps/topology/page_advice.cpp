/*
 * Maps a refusal message to a hint on how to mend the page. PageAdvice renders each code in the
 * table to its message text and compares that with the one given, so callers need only the text
 * they were shown.
 */
#include "apps/topology/page_advice.h"

#include <cstdint>

#include "drawing/vocabulary.h"

namespace rstpsim {

namespace {

struct Advice {
  std::uint32_t code;
  const char* text;
};

constexpr const char* kPageObject =
    "put that object on the page from the stencil, or start from 'rstpsim new empty', whose page has every one";
constexpr const char* kOnlyOne = "delete the extra one, so that one is left";

// A code without a row here gets no advice.
constexpr Advice kAdvice[] = {
    {drawing::kErrNoBridge,
     "the page has no bridge yet: add bridges from the stencil and join their ports with segments (or a hub), "
     "or write the network as a topology text ('bridge A', 'link A.1 B.1') for 'rstpsim new --from'"},
    {drawing::kErrNoVersion, kPageObject},
    {drawing::kErrNoTime, kPageObject},
    {drawing::kErrNoStep, kPageObject},
    {drawing::kErrNoChangeList, kPageObject},
    {drawing::kErrNoActivityList, kPageObject},
    {drawing::kErrTwoVersions, kOnlyOne},
    {drawing::kErrTwoTimes, kOnlyOne},
    {drawing::kErrTwoSteps, kOnlyOne},
    {drawing::kErrTwoChangeLists, kOnlyOne},
    {drawing::kErrTwoActivityLists, kOnlyOne},
    {drawing::kErrTwoProbes, kOnlyOne},
    {drawing::kErrTwoSegmentsOnPort,
     "a port takes one segment: move one of them to a free port, or join them with a hub"},
};

}  // namespace

std::string PageAdvice(const std::string& message) {
  for (const Advice& a : kAdvice)
    if (drawing::ErrorText(drawing::AsStatus(a.code)) == message) return a.text;
  return {};
}

}  // namespace rstpsim
