// The view's conference links, through its opening service.
#include "viewer/app/qixvView.h"

// ---------------------------------------------------------------------------
// Conferences

void qixvView::OpenConference(qixServeStandardConnection& connection, const qixString& conferenceId,
                              const qixString& objectId)
{
  qixvOpenRequest request{qixvOpenWay::ConferenceLink};
  request.connection = &connection;
  request.conferenceId = conferenceId;
  request.objectId = objectId;
  m_opening->Open(request);
}
