// The operations the host's ImageSource base class provides. A headless
// host keeps no per-source shader parameters, so they do nothing and the
// reads report "not found".
#include "obs_host.h"

ImageSource::~ImageSource() {}

void ImageSource::GlobalSourceLeaveScene() {}
void ImageSource::GlobalSourceEnterScene() {}
void ImageSource::SetFloat(CTSTR, float) {}
void ImageSource::SetInt(CTSTR, int) {}
void ImageSource::SetString(CTSTR, CTSTR) {}
void ImageSource::SetVector(CTSTR, const Vect&) {}
void ImageSource::SetVector2(CTSTR, const Vect2&) {}
void ImageSource::SetVector4(CTSTR, const Vect4&) {}
void ImageSource::SetMatrix(CTSTR, const Matrix&) {}
bool ImageSource::GetFloat(CTSTR, float&) const { return false; }
bool ImageSource::GetInt(CTSTR, int&) const { return false; }
bool ImageSource::GetString(CTSTR, String&) const { return false; }
bool ImageSource::GetVector(CTSTR, Vect&) const { return false; }
bool ImageSource::GetVector2(CTSTR, Vect2&) const { return false; }
bool ImageSource::GetVector4(CTSTR, Vect4&) const { return false; }
bool ImageSource::GetMatrix(CTSTR, Matrix&) const { return false; }
