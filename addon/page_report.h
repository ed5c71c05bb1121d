// What the page shows of the step on display besides the drawing itself:
// the activity window and the port probe report.
#pragma once

class CZelPage;

// Writes the activity window, cut to the page's height and width settings,
// into the ActivityList shape. Nothing happens without a scenario or shape.
void ShowActivityList(CZelPage& page);

// Finds the port the probe is glued to in the world shown and writes its
// variables into the probe output shape.
void ReportProbe(CZelPage& page);
