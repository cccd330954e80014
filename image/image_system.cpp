#include "image/image_system.h"

void DeleteAllImageData() {}
