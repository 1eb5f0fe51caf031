/*
 * Turns bitmaps and JPEG data into image objects of a PDF, compressed with Deflate, JPEG or CCITT.
 * AddImage builds a TPDFBitmapImage, whose constructor checks the request and encodes the pixels
 * at once, and hands it to the document. Save later writes the stored bytes once, after the mask
 * the image refers to, and then frees them. The JPEG functions wrap libjpeg in two guarded calls
 * that report failure by their result, so exceptions are raised only outside the library. A mask
 * must already be among the document's images when another image names it.
 */
#include "pdf/image.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/error.h"
#include "pdf/compression_stream.h"
#include "pdf/document.h"
#include "pdf/errors.h"

// After the project's headers: the library defines TRUE and FALSE as macros.
extern "C" {
#include <jpeglib.h>
}

namespace pdf {

using platform::gdi::Bitmap;
using platform::gdi::Pixel;
using platform::gdi::PixelFormat;

// --- JPEG glue ---------------------------------------------------------------------------------
// libjpeg reports errors through a callback that must not return; it jumps back to the guarded
// call, which then raises. The guarded parts hold no objects with destructors.
namespace {

// mgr must stay the first member: libjpeg only knows a pointer to it, and OnJpegError casts that
// pointer back to the whole structure.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// The message is formatted before the jump, while the library's state still describes the error.
void OnJpegError(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

// Drops warnings and trace messages, so data that libjpeg can still decode despite a warning is
// accepted and nothing is printed.
void OnJpegMessage(j_common_ptr, int) {}

// Called only after the guarded call has returned, so no exception passes through the library's C
// frames.
[[noreturn]] void JpegFailure(const char* message) { throw core::Error(std::string("JPEG error: ") + message); }

// Reads the header; with `pixels` also decodes rows of RGB (3 bytes a pixel) into it, which must
// hold width x height x 3 bytes. Returns false on a libjpeg error (message in err).
bool JpegDecodeRaw(const unsigned char* data, unsigned long size, TJpegInfo* info,
                   unsigned char* (*alloc)(void*, std::size_t), void* alloc_ctx, JpegError* err) {
  jpeg_decompress_struct cinfo;
  // The error handler is set before the decompressor is created, since creating it can already
  // report an error.
  cinfo.err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = OnJpegError;
  err->mgr.emit_message = OnJpegMessage;
  // An error in any later libjpeg call comes back here with a nonzero value; the structure is then
  // released and the message is already in err.
  if (setjmp(err->jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, const_cast<unsigned char*>(data), size);
  jpeg_read_header(&cinfo, TRUE);
  // Filled from the header alone, so the caller has the size and the component count without
  // decoding any pixels.
  info->Width = static_cast<int>(cinfo.image_width);
  info->Height = static_cast<int>(cinfo.image_height);
  info->Components = cinfo.num_components;
  info->Progressive = cinfo.progressive_mode != 0;
  // A null alloc means that only the header is wanted.
  if (alloc != nullptr) {
    // Must be set after the header is read, which chooses a default, and before decompression
    // starts. Grey files then also give three bytes a pixel, as the buffer size assumes.
    cinfo.out_color_space = JCS_RGB;
    unsigned char* out =
        alloc(alloc_ctx, static_cast<std::size_t>(info->Width) * static_cast<std::size_t>(info->Height) * 3);
    if (out == nullptr) {
      jpeg_destroy_decompress(&cinfo);
      // No libjpeg error took place on this path, so the message is filled in by hand.
      std::strcpy(err->message, "Image too large");
      return false;
    }
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = static_cast<std::size_t>(cinfo.output_width) * 3;
    // Reading a row advances output_scanline, which both ends the loop and finds the next row's
    // place in the buffer.
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = out + cinfo.output_scanline * stride;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// The caller passes *out as null; the library then allocates the buffer, and the caller must
// release it with free.
bool JpegEncodeRaw(const unsigned char* rgb, int width, int height, int components, int quality, unsigned char** out,
                   unsigned long* out_size, JpegError* err) {
  jpeg_compress_struct cinfo;
  cinfo.err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = OnJpegError;
  err->mgr.emit_message = OnJpegMessage;
  if (setjmp(err->jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, out, out_size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  // The defaults set next depend on the input colour space, so it has to be known before them. The
  // quality comes after, because the defaults would overwrite it.
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // TRUE keeps the quantization values within the baseline range, even at very low quality.
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg takes a non-const row pointer but only reads from it while compressing.
    JSAMPROW row = const_cast<unsigned char*>(rgb) + cinfo.next_scanline * stride;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Flushes the last bytes and sets the final buffer and size; before this, *out and *out_size do
  // not describe a complete file.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// The vector belongs to DecodeJpeg, outside the guarded call, so a jump out of libjpeg skips no
// destructor and the memory is still released.
unsigned char* VectorAlloc(void* ctx, std::size_t n) {
  auto* v = static_cast<std::vector<unsigned char>*>(ctx);
  v->resize(n);
  return v->data();
}

}  // namespace

TJpegInfo ReadJpegInfo(std::string_view jpeg) {
  if (jpeg.empty()) throw core::Error("JPEG error: empty data");
  TJpegInfo info;
  JpegError err{};
  // Without an allocator the decoder stops after the header, so damaged pixel data goes unnoticed
  // here.
  if (!JpegDecodeRaw(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), &info, nullptr, nullptr, &err))
    JpegFailure(err.message);
  return info;
}

Bitmap DecodeJpeg(std::string_view jpeg) {
  // The header is read once on its own for the size check, and then again when the pixels are
  // decoded.
  const TJpegInfo head = ReadJpegInfo(jpeg);
  // Refuse impossible sizes before anything is allocated for the pixels.
  if (!platform::gdi::bitmap_size_allowed(head.Width, head.Height) || head.Width == 0 || head.Height == 0)
    throw core::Error("JPEG error: impossible image size");
  std::vector<unsigned char> rgb;
  TJpegInfo info;
  JpegError err{};
  if (!JpegDecodeRaw(reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size(), &info, VectorAlloc, &rgb, &err))
    JpegFailure(err.message);
  Bitmap bmp(info.Width, info.Height, PixelFormat::k24bit);
  const unsigned char* p = rgb.data();
  for (int y = 0; y < info.Height; ++y) {
    Pixel* row = bmp.scan_line(y);
    // The bytes 12, 34 and 56 (hexadecimal) become the pixel 0x123456.
    for (int x = 0; x < info.Width; ++x, p += 3) row[x] = (Pixel{p[0]} << 16) | (Pixel{p[1]} << 8) | p[2];
  }
  return bmp;
}

std::string EncodeJpeg(const Bitmap& bitmap, int quality, bool grayscale) {
  if (bitmap.empty()) throw core::Error("JPEG error: empty image");
  const int comps = grayscale ? 1 : 3;
  // Rows follow each other without padding, matching the stride that JpegEncodeRaw computes.
  std::vector<unsigned char> src(static_cast<std::size_t>(bitmap.width()) * static_cast<std::size_t>(bitmap.height()) *
                                 static_cast<std::size_t>(comps));
  unsigned char* p = src.data();
  for (int y = 0; y < bitmap.height(); ++y) {
    const Pixel* row = bitmap.scan_line(y);
    for (int x = 0; x < bitmap.width(); ++x) {
      const unsigned r = (row[x] >> 16) & 0xFF, g = (row[x] >> 8) & 0xFF, b = row[x] & 0xFF;
      // The weights add up to 1000 and the 500 rounds to nearest: white stays 255, and pure red
      // gives 76745 / 1000 = 76.
      if (grayscale) {
        *p++ = static_cast<unsigned char>((r * 299 + g * 587 + b * 114 + 500) / 1000);
      } else {
        *p++ = static_cast<unsigned char>(r);
        *p++ = static_cast<unsigned char>(g);
        *p++ = static_cast<unsigned char>(b);
      }
    }
  }
  // Must start as null, or the library would take the pointer for a buffer supplied by the caller.
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  JpegError err{};
  // Values outside 1 to 100 are moved to the nearer end instead of being refused.
  const int q = quality < 1 ? 1 : (quality > 100 ? 100 : quality);
  const bool ok = JpegEncodeRaw(src.data(), bitmap.width(), bitmap.height(), comps, q, &out, &out_size, &err);
  std::string result;
  if (ok && out != nullptr) result.assign(reinterpret_cast<const char*>(out), out_size);
  // Freed before a failure is raised, as the exception would otherwise leak the buffer.
  std::free(out);
  if (!ok) JpegFailure(err.message);
  return result;
}

// --- graphics ----------------------------------------------------------------------------------

TPDFGraphic TPDFGraphic::FromBitmap(Bitmap bitmap) {
  TPDFGraphic g;
  g.Kind = Type::Bitmap;
  g.Picture = std::move(bitmap);
  return g;
}

// The bytes are not looked at here; a bad file shows up when its size or pixels are first asked
// for.
TPDFGraphic TPDFGraphic::FromJpeg(std::string bytes) {
  TPDFGraphic g;
  g.Kind = Type::Jpeg;
  g.Jpeg = std::move(bytes);
  return g;
}

int TPDFGraphic::Width() const {
  if (Kind == Type::Bitmap) return Picture.width();
  // Parses the header on each call and raises on bad data, so the constructor keeps the result in
  // its own fields.
  if (Kind == Type::Jpeg) return ReadJpegInfo(Jpeg).Width;
  return 0;
}

int TPDFGraphic::Height() const {
  if (Kind == Type::Bitmap) return Picture.height();
  if (Kind == Type::Jpeg) return ReadJpegInfo(Jpeg).Height;
  return 0;
}

TMonoBits MonoBitsOf(const Bitmap& bitmap) {
  TMonoBits m;
  // Callers must check Valid or make sure of a monochrome bitmap first, since no bits are produced
  // for any other.
  if (!bitmap.monochrome()) {
    m.Valid = false;
    return m;
  }
  m.Width = bitmap.width();
  m.Height = bitmap.height();
  // Rows start on whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes, with the unused bits left at
  // 0.
  m.BytesPerRow = (m.Width + 7) / 8;
  m.Bits.assign(static_cast<std::size_t>(m.BytesPerRow) * static_cast<std::size_t>(m.Height), 0);
  const auto& pal = bitmap.palette();
  const bool has_palette = pal.size() >= 2;
  for (int y = 0; y < m.Height; ++y) {
    const Pixel* row = bitmap.scan_line(y);
    std::uint8_t* out = m.Bits.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m.BytesPerRow);
    for (int x = 0; x < m.Width; ++x) {
      const Pixel p = row[x] & 0xFFFFFF;
      // With a palette a set bit means entry 1, whatever its colour; if both entries are equal, no
      // bit is set. Without one a set bit means white.
      const bool set =
          has_palette ? (p == (pal[1] & 0xFFFFFF) && p != (pal[0] & 0xFFFFFF)) : p == platform::gdi::kWhitePixel;
      // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
      if (set) out[x >> 3] = static_cast<std::uint8_t>(out[x >> 3] | (0x80 >> (x & 7)));
    }
  }
  return m;
}

namespace {

Bitmap ToTrueColor(const TPDFGraphic& g) {
  if (g.Kind == TPDFGraphic::Type::Jpeg) return DecodeJpeg(g.Jpeg);
  Bitmap b = g.Picture;
  b.set_format(PixelFormat::k24bit);
  return b;
}

}  // namespace

// All checks come before the encoding, and any failure raises, so an object that exists always
// holds encoded data.
TPDFBitmapImage::TPDFBitmapImage(const TPDFGraphic& graphic, int transparent_color, bool is_mask, int mask_index,
                                 TPDFDocument* document, int kind) {
  const bool is_bitmap = graphic.Kind == TPDFGraphic::Type::Bitmap;
  // The first pixel shows which way round the bits are. A black pixel stored as 1, or another
  // colour stored as 0, means that 1 stands for black. An empty picture is left out because it has
  // no first byte.
  if (is_bitmap && graphic.Picture.monochrome() && kind != ikJPEG && !graphic.Picture.empty()) {
    const TMonoBits bits = MonoBitsOf(graphic.Picture);
    const bool one = (bits.Bits[0] & 0x80) != 0;
    const bool black = (graphic.Picture.pixel(0, 0) & 0xFFFFFF) == platform::gdi::kBlackPixel;
    BlackIs1 = one == black;
  }
  if (mask_index >= 0) {
    if (is_mask) throw TPDFException("Mask Image cannot have mask");
    if (document == nullptr || mask_index >= document->Images().Count())
      throw TPDFException("Unknow Mask Image. Out of bound.");
    // The cast also rejects an index that belongs to another kind of image; masks themselves may
    // not have a mask.
    auto* target = dynamic_cast<TPDFBitmapImage*>(document->Images().Items(mask_index));
    if (target == nullptr || !target->IsMask) throw TPDFException("Mask Image not marked as \"Mask Image\".");
  }
  if (is_mask && !is_bitmap) throw TPDFException("Create Mask available only for bitmap images");
  if (graphic.Kind == TPDFGraphic::Type::None) throw TPDFException("Not valid image.");
  if (kind < ikDeflate || kind > ikCCITT4) throw TPDFException("Not valid image.");
  ImageKind = kind;
  IsMask = is_mask;
  MaskIndex = mask_index;
  Width = graphic.Width();
  Height = graphic.Height();
  if (Width <= 0 || Height <= 0 || !platform::gdi::bitmap_size_allowed(Width, Height))
    throw TPDFException("Not valid image.");

  if (is_mask) {
    const Bitmap& src = graphic.Picture;
    // The colour that becomes transparent: the argument unless it is -1, then the graphic's own
    // colour, and last the pixel in the bottom left corner.
    Pixel key;
    if (transparent_color != -1) key = static_cast<Pixel>(transparent_color) & 0xFFFFFF;
    else if (graphic.TransparentColor >= 0) key = static_cast<Pixel>(graphic.TransparentColor) & 0xFFFFFF;
    else key = src.pixel(0, src.height() - 1) & 0xFFFFFF;
    // Starts all black, and pixels of the key colour turn white. With BlackIs1 false white decodes
    // to 1, which a PDF mask leaves unpainted.
    Bitmap mask(Width, Height, PixelFormat::k1bit, platform::gdi::kBlackPixel);
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x)
        if ((src.pixel(x, y) & 0xFFFFFF) == key) mask.set_pixel(x, y, platform::gdi::kWhitePixel);
    Grayscale = true;
    BitsPerComponent = 1;
    // A mask is stored this way whatever kind was asked for, and Save picks the filter and its
    // parameters from this field.
    ImageKind = ikCCITT4;
    BlackIs1 = false;
    EncodeCCITT(MonoBitsOf(mask), data_, 2);
    return;
  }

  switch (kind) {
    case ikJPEG: {
      // Without a document there is no setting to ask for, so 80 is used.
      const int quality = document != nullptr ? document->GetJPEGQuality() : 80;
      if (graphic.Kind == TPDFGraphic::Type::Jpeg) {
        const TJpegInfo info = ReadJpegInfo(graphic.Jpeg);
        Grayscale = info.Components == 1;
        // A baseline file is kept as it is; a progressive one is written again as baseline.
        data_ = info.Progressive ? EncodeJpeg(DecodeJpeg(graphic.Jpeg), quality, Grayscale) : graphic.Jpeg;
      } else {
        // A bitmap is always encoded in colour, even if all its pixels are grey.
        data_ = EncodeJpeg(ToTrueColor(graphic), quality, false);
      }
      BitsPerComponent = 8;
      break;
    }
    case ikDeflate: {
      const Bitmap rgb = ToTrueColor(graphic);
      std::string raw;
      // Three bytes a pixel in the order red, green, blue, without row padding: 100 x 50 pixels
      // take 15000 bytes.
      raw.reserve(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height) * 3);
      for (int y = 0; y < Height; ++y) {
        const Pixel* row = rgb.scan_line(y);
        for (int x = 0; x < Width; ++x) {
          raw.push_back(static_cast<char>((row[x] >> 16) & 0xFF));
          raw.push_back(static_cast<char>((row[x] >> 8) & 0xFF));
          raw.push_back(static_cast<char>(row[x] & 0xFF));
        }
      }
      data_ = CompressString(raw, TCompressionLevel::clDefault);
      BitsPerComponent = 8;
      break;
    }
    default: {
      // The range check above leaves just the CCITT kinds for this branch; they need one bit a
      // pixel, so colour images are refused, not converted.
      if (!is_bitmap) throw TPDFException("CCITT compression work only for bitmap");
      if (!graphic.Picture.monochrome()) throw core::Error("Cannot compress not monochrome image via CCITT");
      BitsPerComponent = 1;
      EncodeCCITT(MonoBitsOf(graphic.Picture), data_, kind - ikCCITT3);
      break;
    }
  }
}

void TPDFBitmapImage::Save(TPDFDocument& document) {
  // An image used as a mask may already have been written through the image that names it, and its
  // data is gone by then.
  if (Written) return;
  TPDFBitmapImage* mask = nullptr;
  if (MaskIndex >= 0 && MaskIndex < document.Images().Count()) {
    mask = dynamic_cast<TPDFBitmapImage*>(document.Images().Items(MaskIndex));
    // The mask is written before this object is begun, because one PDF object cannot be opened
    // inside another.
    if (mask != nullptr) mask->Save(document);
  }
  document.BeginObject(ObjectNumber);
  document.WriteLine("/Type /XObject");
  document.WriteLine("/Subtype /Image");
  document.WriteLine(BitsPerComponent == 1 || Grayscale ? "/ColorSpace /DeviceGray" : "/ColorSpace /DeviceRGB");
  document.WriteLine("/BitsPerComponent " + std::to_string(BitsPerComponent));
  document.WriteLine("/Width " + std::to_string(Width));
  document.WriteLine("/Height " + std::to_string(Height));
  if (IsMask) document.WriteLine("/ImageMask true");
  if (mask != nullptr) document.WriteLine("/Mask " + std::to_string(mask->ObjectNumber) + " 0 R");
  switch (ImageKind) {
    case ikDeflate: document.WriteLine("/Filter /FlateDecode"); break;
    case ikJPEG: document.WriteLine("/Filter /DCTDecode"); break;
    default: document.WriteLine("/Filter [/CCITTFaxDecode]"); break;
  }
  // The length is taken before EncryptStream runs, so encryption must leave the number of bytes
  // unchanged.
  document.WriteLine("/Length " + std::to_string(data_.size()));
  if (ImageKind >= ikCCITT3) {
    // /K tells the decoder the scheme: 0 is one-dimensional Group 3, a positive value mixed Group
    // 3, and a negative one Group 4. The order must match the values of the CCITT kinds.
    static const char* const kK[] = {"0", "1", "-1"};
    // No space is needed before /BlackIs1, since the slash ends the number of rows.
    document.WriteLine(std::string("/DecodeParms [<</K ") + kK[ImageKind - ikCCITT3] + " /Columns " +
                       std::to_string(Width) + " /Rows " + std::to_string(Height) + (BlackIs1 ? "/BlackIs1 true" : "") +
                       ">>]");
  }
  document.EndDictionary();
  document.BeginStreamData();
  // Works on data_ itself, with this object's number, so the next line writes the encrypted bytes.
  document.EncryptStream(data_, ObjectNumber);
  document.WriteLine(data_, false);
  data_.clear();
  // clear alone may keep the memory; this asks for its release, as large images would otherwise
  // stay until the document goes.
  data_.shrink_to_fit();
  document.EndStreamData();
  document.EndObject();
  Written = true;
}

int AddImage(TPDFDocument& document, const TPDFGraphic& graphic, int kind, std::int64_t transparent_color, bool is_mask,
             int mask_index) {
  if (!document.Generating()) throw TPDFException("Generation PDF file not activated");
  // A colour of -1 stays -1 when narrowed and still means that none was given. If the constructor
  // raises, nothing has been added to the document.
  auto image = std::make_unique<TPDFBitmapImage>(graphic, static_cast<int>(transparent_color), is_mask, mask_index,
                                                 &document, kind);
  return document.AddImage(std::move(image));
}

}  // namespace pdf
