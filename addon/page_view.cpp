/*
 * Answers a front end's questions by reading the page behind m_pagePtr on each call. The view
 * stores no results of its own, so its answers follow every rebuild and change of settings.
 */
#include "addon/page_view.h"

#include "addon/page.h"
#include "addon/page_run.h"
#include "sim/scenario.h"

const host::Page* PageView::page() const { return m_pagePtr->m_page.Get(); }

int PageView::state() const { return m_pagePtr->state(); }

const SimScenario* PageView::scenario() const { return m_pagePtr->scenario(); }

const SimWorld* PageView::shown() const {
  const SimScenario* s = scenario();
  return s ? s->currentWorld : nullptr;
}

const drawing::PageSettings& PageView::settings() const { return *m_pagePtr; }

const drawing::PageMarkers& PageView::markers() const { return *m_pagePtr; }

const CLinePtrArray& PageView::changes() const { return m_pagePtr->changes(); }

CalcOutcome PageView::lastOutcome() const { return m_pagePtr->lastCalcOutcome(); }

// Asks the same function with the same settings as WriteResultsFile, so both arrive at one path.
std::filesystem::path PageView::resultsFile() const {
  return PlaceResultsFile(settings().m_resultsPath, settings().m_scenarioTitle, m_pagePtr->watch().results).path;
}

// Dereferences the scenario, so check that scenario() is not null first.
analysis::Analysis PageView::Analyse(bool settled) const {
  analysis::RunInfo run;
  run.settled = settled;
  run.stabilityMs = settings().m_stabilitySecs * 1000;
  run.everyBpduRecorded = settings().m_listTxBpdus;
  return analysis::Analyse(*scenario(), run);
}
