// A front end that reaches past the add-on's entry to the add-on object.
#include "addon/test_access.h"
