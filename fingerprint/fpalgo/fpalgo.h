#pragma once

// Fingerprint template library: makes a template from a delivered finger image (152 x 200 grey
// pixels, the first 128 bytes the reader header), merges three impressions into an enrolment
// template and compares templates. Templates travel as 342-character texts. No state is kept
// between calls; every function may be called from any thread.

#ifdef __cplusplus
extern "C" {
#endif

// 1 and the template text (342 characters and a terminating zero) in `features` (at least 344
// bytes); 0 when the image is refused or no template could be made. The first 128 bytes of
// `image` are painted white when the header holds no reader template.
int vqFeatureExtraction(unsigned char* image, char* features);

// -2 for a level outside 1..5; 0 for no match; otherwise the comparison value (at least
// 10 x level). A value of 512 or more means at least two agreeing correspondences.
int vqCompare(const char* liveTemplate, const char* storedTemplate, int level);

// 1, 2 or 3 (the input that confirmed the merge) and the enrolment template text in `merged`
// (at least 344 bytes); 0 and an empty text when the three impressions do not make one finger.
int vqTemplateMerge3(const char* template1, const char* template2, const char* template3, char* merged);

// Crops rows 12..285 and columns 24..231 of a raw 256 x 288 image and resamples them bilinearly
// into width x height; returns the number of rows written (0 for bad arguments).
int vqImageTransform(const unsigned char* raw, unsigned char* output, int width, int height);

#ifdef __cplusplus
}
#endif
