/*
 * Registers the update window's texts and buttons for its template and opens the download page in
 * a browser that the window owns.
 */
#include "pages/NewVersionWindowElement.h"

#include "server/ClientRequest/Gateway.h"
#include "services/BuiltInBrowser.h"

namespace UI::RuntimeUI {

void NewVersionWindowElement::DescribeType(engine::TypeBuilder<NewVersionWindowElement>& _type) {
    _type.Field("Title", &NewVersionWindowElement::Title)
        .Field("Content", &NewVersionWindowElement::Content)
        .Field("ButtonOptions", &NewVersionWindowElement::ButtonOptions)
        .Field("ButtonForce", &NewVersionWindowElement::ButtonForce)
        .Field("OptionBtn", &NewVersionWindowElement::OptionBtn)
        .Field("IgnoreBtn", &NewVersionWindowElement::IgnoreBtn)
        .Field("ForceBtn", &NewVersionWindowElement::ForceBtn);
}

NewVersionWindowElement::NewVersionWindowElement() = default;
// Defined here, where BuiltInBrowser is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
NewVersionWindowElement::~NewVersionWindowElement() = default;

void NewVersionWindowElement::OpenDownloadPage() {
    // A repeated press replaces the browser kept from the previous one.
    downloadBrowser = std::make_unique<TesselModule::Runtime::Cores::Common::BuiltInBrowser>(nullptr, nullptr, false);
    downloadBrowser->Show(Networking::Runtime::ClientRequest::Gateway::DownloadPage());
}

} // namespace UI::RuntimeUI
