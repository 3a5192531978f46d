// Placeholder so a folder without sources still forms a library.
namespace zorvo_empty { int placeholder = 0; }
