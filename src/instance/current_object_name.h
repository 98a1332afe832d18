// The name of the object whose event code runs now, for records that note where they were made.
#pragma once

// The object's name, or null when no event code runs or its object does not exist.
const char* Current_Object_Name();
