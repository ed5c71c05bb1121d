// A small demonstration run: builds a scenario, calculates and prints the
// steps it recorded.
#include <iostream>

#include "sim/calculate.h"
#include "sim/scenario.h"
#include "sim/world.h"

int main() {
  SimScenario scenario("demo", nullptr);
  scenario.AppendStep();
  scenario.GotoStep(1);
  CalcInputs in;
  in.mode = ToStability;
  in.stabilitySecs = 3;
  Calculate(scenario, in);
  std::cout << "steps recorded: " << scenario.StepCount() << "\n";
  for (SimWorld* w = scenario.head->next; w != scenario.head; w = w->next)
    std::cout << "step " << w->step << " at " << w->Time() << " ms\n";
  return 0;
}
