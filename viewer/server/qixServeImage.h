#pragma once
// qixServeImage: the common base of the images of slides that a slide
// server holds (qixServeStandardImage for the current protocol,
// qixServeLegacyImage for the legacy one), and OpenServeImage, the one way
// to open such an image.
//
// Server frames are 8-bit, three-channel JPEG images: the base answers the
// pixel-layout questions with those values, keeps the connection alive for
// as long as the image exists, holds the size of the slide's source file and
// an XML description of the image from which it reads the annotations.
//
// Addresses: the URL an image was opened from may carry credentials. What
// the image keeps of it (qixServeImage.Address) leaves out the user name and
// password of the address and the "password", "otp", "otpremember" and
// "sessionid" parameters; logs and error texts use GetRedactedUrl, which
// also hides "auth".
//
// Reply bodies of pixel commands are bounded by qixLimits::kMaxTileBytes
// (FetchServeBody).
//
// Thread-safety: an image is opened on one thread (the document or
// thumbnail loader) and afterwards read by the tile loaders and the main
// thread; the description is written only while the image is opened.
#include "files/qixUrl.h"
#include "foundation/qixBuffer.h"
#include "foundation/qixXmlDocument.h"
#include "image/qixZStackImage.h"

#include <cstdint>
#include <memory>

class qixAnnotationState;
class qixInternetConnectionBase;
class qixInternetRequest;
class qixServeConnection;

class qixServeImage : public virtual qixZStackImageBase {
 public:
  ~qixServeImage() override;

  std::int32_t GetNoChannels() const override { return 3; }
  std::uint64_t GetDataSize() const override { return static_cast<std::uint64_t>(m_dataSize); }
  const qixString& GetClassName() const override;
  // The two colour entries of a JPEG image (RGB, then BGR; 8 bits, 3
  // channels).
  qixPixelFormatRanges GetCompatiblePixelFormats() const override;
  // GetBitsPerChannel and GetNoChannels bits and channels, packing 1, colour
  // model 4.
  qixPixelFormat GetPixelFormat() const override;
  std::int32_t GetBitsPerChannel() const override { return 8; }
  // The states of the description's top-level "annotations" element in the
  // image's default view; none without one. New states on every call.
  qixAnnotationStateList LoadAnnotations() override;
  // Deletes every state it can through DeleteAnnotationObject; the last
  // HTTP failure is thrown at the end, a server error reply or any other
  // failure at once. The list is emptied in every case.
  void DeleteAnnotations(qixAnnotationStateList& states) override;
  // Server images are not converted whole: the destination stays as it is.
  void ConvertTo(qixWritableImage& destination, const qixImageOptions& options) override;
  void Close() override;

  const std::shared_ptr<qixServeConnection>& GetConnection() const { return m_connection; }

 protected:
  explicit qixServeImage(std::shared_ptr<qixServeConnection> connection);

  // Clips a region request to the image and to the destination's bounds:
  // false when nothing of it is left to ask for.
  bool ClipRegion(qixRect& source, qixRect& target, const qixRect& destinationBounds);

  std::shared_ptr<qixServeConnection> m_connection;
  std::int64_t m_dataSize = 0;
  qixXmlDocument m_description;
};

// Whether the state names an object on the server: it has an identifier
// that was not made up locally after a failed save. Only such states are
// deleted on the server.
bool IsServerAnnotation(const qixAnnotationState& state);

// Opens the image of a server URL through the connection the registry gave
// for it: a qixServeStandardImage for a current-protocol connection (with
// the URL's "conferenceid"; logAccess becomes its "log" parameter), else a
// qixServeLegacyImage. The document loader passes logAccess true, the
// thumbnail loader false. Runs on the calling thread; the errors of opening
// (connection, remote, image and XML errors) reach the caller and nothing
// is left behind.
std::unique_ptr<qixImage> OpenServeImage(const std::shared_ptr<qixServeConnection>& connection, const qixUrl& url,
                                         bool logAccess);

// The conference id of a URL: empty when the query does not contain
// "conferenceid"; else the text after the first "conferenceid=" up to the
// next "&" (of the query as written), decoded once.
qixString GetServeConferenceId(const qixUrl& url);

// The URL's text as an image keeps it: without user name, password and
// fragment, and without the "password", "otp", "otpremember" and
// "sessionid" parameters (names without case); the other parameters as
// written.
qixString GetServeStoredAddress(const qixUrl& url);

// The reply body of a pixel or profile command into the buffer, through the
// connection's Send (with every rule of its protocol). A body over
// qixLimits::kMaxTileBytes throws qixInternetException 14342, refused as
// soon as its announced length or its bytes pass the limit; the buffer is
// emptied then.
void FetchServeBody(qixInternetConnectionBase& connection, const qixInternetRequest& request,
                    const qixString& command, qixBuffer& body);
