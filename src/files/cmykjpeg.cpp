// libjpeg reports a fatal fault by calling error_exit, which must not
// return: it jumps back to the setjmp of the step that called the decoder.
// Each step that calls libjpeg sets its own jump point and makes no C++
// object after it, so no destructor is ever jumped over.

#include "files/cmykjpeg.h"

#include "colour/cmyktosrgb.h"
#include "files/picturefileerror.h"
#include "files/rasterconversion.h"
#include "pixels/qrgb.h"

#include <QIODevice>
#include <QImage>
#include <QImageReader>

#include <csetjmp>
#include <cstdio>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace {

// The decoder, its error handler and its source, read from the device in
// chunks; past the device's end the source gives an end-of-image marker,
// as libjpeg's own sources do.
struct Decoder {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    QIODevice *device = nullptr;
    JOCTET buffer[64 * 1024];
    bool created = false;
    bool ended = false; // the device gave all it had
    int fault = 0; // libjpeg's message code for the fault that stopped it

    explicit Decoder(QIODevice &d) : device(&d) { }
    ~Decoder()
    {
        if (created)
            jpeg_destroy_decompress(&info);
    }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;
};

Decoder &decoderOf(j_common_ptr info)
{
    return *static_cast<Decoder *>(info->client_data);
}

void errorExit(j_common_ptr info)
{
    Decoder &d = decoderOf(info);
    d.fault = info->err->msg_code;
    std::longjmp(d.jump, 1);
}

void quiet(j_common_ptr) { }

// A warning that the scans do not refine the coefficients in order, as a
// scan given twice: such a file is damaged, and ends here like one.
void warned(j_common_ptr info, int level)
{
    if (level < 0 && info->err->msg_code == JWRN_BOGUS_PROGRESSION)
        errorExit(info);
    if (level < 0)
        ++info->err->num_warnings;
}

void initSource(j_decompress_ptr) { }

boolean fillInput(j_decompress_ptr info)
{
    Decoder &d = decoderOf(reinterpret_cast<j_common_ptr>(info));
    const qint64 n = d.device->read(reinterpret_cast<char *>(d.buffer), qint64(sizeof d.buffer));
    if (n <= 0) {
        d.ended = true;
        WARNMS(info, JWRN_JPEG_EOF);
        d.buffer[0] = 0xFF;
        d.buffer[1] = JPEG_EOI;
        d.source.bytes_in_buffer = 2;
    } else {
        d.source.bytes_in_buffer = std::size_t(n);
    }
    d.source.next_input_byte = d.buffer;
    return TRUE;
}

// A skip past the device's end stops at the end-of-image marker given
// there, rather than skipping that marker over and over.
void skipInput(j_decompress_ptr info, long count)
{
    Decoder &d = decoderOf(reinterpret_cast<j_common_ptr>(info));
    jpeg_source_mgr &source = d.source;
    while (count > long(source.bytes_in_buffer)) {
        count -= long(source.bytes_in_buffer);
        fillInput(info);
        if (d.ended)
            return;
    }
    if (count > 0) {
        source.next_input_byte += count;
        source.bytes_in_buffer -= std::size_t(count);
    }
}

void termSource(j_decompress_ptr) { }

// Each scan of a progressive file is a pass over every block of the
// picture, and a scan can be a few bytes: a file of many scans would cost
// their number times the picture's size. Encoders write ten to twenty.
constexpr int kMaxScans = 100;

void watchScans(j_common_ptr common)
{
    const auto *info = reinterpret_cast<j_decompress_ptr>(common);
    if (info->input_scan_number > kMaxScans)
        ERREXIT(common, JERR_BAD_PROGRESSION);
}

// What a step that calls libjpeg ended with.
enum class Step { Done, Failed, OutOfMemory, TooLarge };

Step failed(const Decoder &d)
{
    // More than the allocation limit lets the decoder take (it keeps a
    // progressive file's coefficients whole) makes the picture too large.
    if (d.fault == JERR_NO_BACKING_STORE)
        return Step::TooLarge;
    return d.fault == JERR_OUT_OF_MEMORY ? Step::OutOfMemory : Step::Failed;
}

// Makes the decoder and reads the header, for CMYK samples.
Step readHeader(Decoder &d)
{
    if (setjmp(d.jump))
        return failed(d);
    d.info.err = jpeg_std_error(&d.errors);
    d.errors.error_exit = errorExit;
    d.errors.output_message = quiet;
    d.errors.emit_message = warned;
    jpeg_create_decompress(&d.info);
    d.created = true;
    d.info.client_data = &d;
    d.info.mem->max_memory_to_use = long(QImageReader::allocationLimit()) << 20;
    d.source.init_source = initSource;
    d.source.fill_input_buffer = fillInput;
    d.source.skip_input_data = skipInput;
    d.source.resync_to_restart = jpeg_resync_to_restart;
    d.source.term_source = termSource;
    d.info.src = &d.source;
    d.progress.progress_monitor = watchScans;
    d.info.progress = &d.progress;
    jpeg_read_header(&d.info, TRUE);
    if (d.info.num_components != 4 || (d.info.jpeg_color_space != JCS_CMYK && d.info.jpeg_color_space != JCS_YCCK))
        return Step::Failed;
    d.info.out_color_space = JCS_CMYK;
    return Step::Done;
}

// Starts decoding: a progressive file is read whole here.
Step startDecoding(Decoder &d)
{
    if (setjmp(d.jump))
        return failed(d);
    jpeg_start_decompress(&d.info);
    return Step::Done;
}

// Decodes every row into raster, each through convert.
Step readRows(Decoder &d, QImage &raster, std::vector<JSAMPLE> &samples, const CmykToSrgb &convert)
{
    if (setjmp(d.jump))
        return failed(d);
    if (d.info.output_width != JDIMENSION(raster.width()) || d.info.output_height != JDIMENSION(raster.height())
        || d.info.output_components != 4)
        return Step::Failed;
    while (d.info.output_scanline < d.info.output_height) {
        const int y = int(d.info.output_scanline);
        JSAMPROW row = samples.data();
        if (jpeg_read_scanlines(&d.info, &row, 1) != 1)
            return Step::Failed;
        auto *out = reinterpret_cast<ColorRef *>(raster.scanLine(y));
        convert.convert(samples.data(), out, std::size_t(raster.width()));
        ToQRgbRow(out, reinterpret_cast<std::uint32_t *>(out), std::size_t(raster.width()));
    }
    jpeg_finish_decompress(&d.info);
    return Step::Done;
}

void check(Step step, const jpeg_decompress_struct &info)
{
    if (step == Step::OutOfMemory)
        throw std::bad_alloc();
    if (step == Step::TooLarge)
        throw PictureFileError(FileProblem::TooLarge, info.image_width, info.image_height);
    if (step == Step::Failed)
        throw PictureFileError(FileProblem::Damaged);
}

} // namespace

Picture ReadCmykJpeg(QIODevice &device, const QByteArray &icc)
{
    // Qt's reader tells the Exif orientation from the header alone.
    const qint64 start = device.pos();
    Transformations transformation = QImageIOHandler::TransformationNone;
    {
        QImageReader reader(&device, "jpeg");
        reader.setAutoDetectImageFormat(false);
        transformation = reader.transformation();
    }
    if (!device.seek(start))
        throw PictureFileError(FileProblem::ReadFailed);

    Decoder decoder(device);
    check(readHeader(decoder), decoder.info);
    const QSize size(int(decoder.info.image_width), int(decoder.info.image_height));
    checkSize(size, QImage::Format_RGB32);
    check(startDecoding(decoder), decoder.info);
    QImage raster(size, QImage::Format_RGB32);
    if (raster.isNull())
        throw std::bad_alloc();
    std::vector<JSAMPLE> samples(std::size_t(size.width()) * 4);
    const CmykToSrgb convert(icc, decoder.info.saw_Adobe_marker);
    check(readRows(decoder, raster, samples, convert), decoder.info);
    return toPicture(raster, transformation);
}
