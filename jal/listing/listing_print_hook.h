#pragma once
// Gives the code editor's print commands the listing of a JAL main program.
namespace zorvo {

void installProjectListingPrinter();

} // namespace zorvo
