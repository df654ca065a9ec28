// A cached scaler is made again exactly when a source comes in another size or pixel format than
// the last one, and names both formats when it cannot convert a source.
#include <gtest/gtest.h>

#include <string>

#include "media/av/av_handles.h"
#include "media/av/errors.h"
#include "media/picture/cached_scaler.h"

namespace media {
namespace {

// A source's description alone: the scaler reads a picture's size and format, not its samples.
FramePtr source(AVPixelFormat format, int w, int h) {
    FramePtr picture = allocateFrame();
    picture->format = format;
    picture->width = w;
    picture->height = h;
    return picture;
}

TEST(CachedScaler, IsMadeAgainOnlyForAnotherSizeOrFormat) {
    CachedScaler cached(32, 16, AV_PIX_FMT_BGRA, "BGRA", 1);
    const FramePtr first = source(AV_PIX_FMT_YUV420P, 32, 16);
    const CachedScaler::Fitted made = cached.fitTo(*first);
    EXPECT_TRUE(made.made);
    const CachedScaler::Fitted kept = cached.fitTo(*source(AV_PIX_FMT_YUV420P, 32, 16));
    EXPECT_FALSE(kept.made);
    EXPECT_EQ(&kept.scaler, &made.scaler);

    EXPECT_TRUE(cached.fitTo(*source(AV_PIX_FMT_YUV420P, 48, 16)).made) << "another width";
    EXPECT_TRUE(cached.fitTo(*source(AV_PIX_FMT_YUV420P, 48, 24)).made) << "another height";
    EXPECT_TRUE(cached.fitTo(*source(AV_PIX_FMT_YUV444P, 48, 24)).made) << "another format";
    EXPECT_FALSE(cached.fitTo(*source(AV_PIX_FMT_YUV444P, 48, 24)).made);
    EXPECT_TRUE(cached.fitTo(*first).made) << "the first source again";
}

TEST(CachedScaler, NamesBothFormatsAndSizesForASourceItCannotConvert) {
    CachedScaler cached(32, 16, AV_PIX_FMT_YUV420P, "the target", 1);
    try {
        cached.fitTo(*source(AV_PIX_FMT_VAAPI, 32, 16));
        FAIL() << "a hardware picture was converted";
    } catch (const RunError& error) {
        EXPECT_STREQ(error.what(),
                     "cannot convert pictures of pixel format vaapi and 32x16 to the target of 32x16");
    }
    EXPECT_TRUE(cached.fitTo(*source(AV_PIX_FMT_BGRA, 32, 16)).made)
        << "a source it converts, after the refusal";
}

}  // namespace
}  // namespace media
