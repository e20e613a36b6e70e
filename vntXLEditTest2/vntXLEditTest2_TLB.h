// The identifiers of the add-in's type library (generated from vntXLEditTest2.idl).
#pragma once

#include "vntXLEditTest2.h"
