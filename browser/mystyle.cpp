#include "browser/mystyle.h"

MyStyle::MyStyle() = default;
