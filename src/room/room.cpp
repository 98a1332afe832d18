#include "room/room.h"

CRoom* Run_Room = nullptr;
