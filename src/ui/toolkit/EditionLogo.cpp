/*
 * Maps a product kind to its logo drawing's name, falling back to "logo".
 */
#include "ui/toolkit/EditionLogo.h"

juce::String getEditionLogoName(int productKind)
{
    switch (productKind)
    {
    case 20:
        return "grumbell_logo2";
    case 30:
        return "arcolet_logo";
    case 100:
        return "skelvane_logo";
    default:
        return "logo";
    }
}
