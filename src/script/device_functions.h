// Device and service built-ins: the lifetime hooks the runner calls into them.
#pragma once

// Adds the platform's device constants when the runner's constants are initialised.
void InitVexloFunctionConstants();
