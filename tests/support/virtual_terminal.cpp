// placeholder
namespace quillbox {}
