#include "platform/ui/gtk/native_container.h"

#include <gtk/gtk.h>

namespace uigtk {
namespace {

struct KitNativeContainer {
  GtkFixed parent;
};
struct KitNativeContainerClass {
  GtkFixedClass parent_class;
};

G_DEFINE_TYPE(KitNativeContainer, kit_native_container, GTK_TYPE_FIXED)

void NoSize(GtkWidget*, gint* minimum, gint* natural) {
  *minimum = 0;
  *natural = 0;
}

void kit_native_container_class_init(KitNativeContainerClass* klass) {
  GtkWidgetClass* widget = GTK_WIDGET_CLASS(klass);
  widget->get_preferred_width = NoSize;
  widget->get_preferred_height = NoSize;
}

void kit_native_container_init(KitNativeContainer*) {}

}  // namespace

GtkWidget* NewNativeContainer() { return GTK_WIDGET(g_object_new(kit_native_container_get_type(), nullptr)); }

}  // namespace uigtk
