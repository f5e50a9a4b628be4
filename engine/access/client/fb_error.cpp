/*
 * Builds the layer's error, keeping the text and both codes.
 */
#include "engine/access/client/fb_error.h"

FbError::FbError(const std::string& text, long sqlCode, long gdsCode)
    : std::runtime_error(text), text_(text), sqlCode_(sqlCode), gdsCode_(gdsCode) {}
