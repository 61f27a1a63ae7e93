// Holds the interface's meta-object.
#include "MainWindow/MainWindowSession.h"
