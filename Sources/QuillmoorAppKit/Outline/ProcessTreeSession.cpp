// Anchors the session interface's meta-object in this library.
#include "Outline/ProcessTreeSession.h"
