#include "Support/AppVersion.h"
