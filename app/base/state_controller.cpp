#include "app/base/state_controller.h"
