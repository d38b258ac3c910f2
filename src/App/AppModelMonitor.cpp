// Where the model and the monitor meet.
#include "App/AppModel.h"

void AppModel::refreshOpenAlerts() {}
