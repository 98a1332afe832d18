/* A native pre-graphics hook for the options tests: appends its argument to the file that
   VX_HOOK_LOG names. */
#include <stdio.h>
#include <stdlib.h>

double PreGraphicsInitialisation(const char* argument)
{
    const char* log = getenv("VX_HOOK_LOG");
    FILE* file = log ? fopen(log, "a") : NULL;
    if (file == NULL) return 0;
    fprintf(file, "%s\n", argument);
    fclose(file);
    return 1;
}
