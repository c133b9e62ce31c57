#pragma once
// Numbers of the controls of the editing and export dialogs; the dialogs'
// own numbers and the key popup's commands are the program's resource
// numbers. Each control's widget carries its name here as object name and its
// number as the "dlgCtrlId" property. Several dialogs share control numbers;
// each dialog has its own names.

#include "res/Resource.h"

namespace dlg {

// The framework's buttons.
constexpr int IDC_OK = 1;
constexpr int IDC_CANCEL = 2;

// --- Object keyframe dialog (229) ---------------------------------------------
constexpr int IDC_KEY_DELETE_ALL = 1140;
constexpr int IDC_KEY_OBJECT_NAME = 1141;
constexpr int IDC_KEY_STRIP = 1143;
constexpr int IDC_KEY_SCROLL = 1144;
constexpr int IDC_KEY_PARAM_TEXT = 1146;

// --- Single keyframe dialog (232) ---------------------------------------------
constexpr int IDC_SINGLE_TRANSLATE_CHECK = 1060;
constexpr int IDC_SINGLE_ROTATE_CHECK = 1061;
constexpr int IDC_SINGLE_SCALE_CHECK = 1062;
constexpr int IDC_SINGLE_TRANSLATE_X = 1141;
constexpr int IDC_SINGLE_FRAME_TEXT = 1147;
constexpr int IDC_SINGLE_TRANSLATE_Y = 1148;
constexpr int IDC_SINGLE_TRANSLATE_Z = 1149;
constexpr int IDC_SINGLE_ROTATE_X = 1150;
constexpr int IDC_SINGLE_ROTATE_Y = 1151;
constexpr int IDC_SINGLE_ROTATE_Z = 1152;
constexpr int IDC_SINGLE_SCALE_X = 1153;
constexpr int IDC_SINGLE_SCALE_Y = 1154;
constexpr int IDC_SINGLE_SCALE_Z = 1155;

// --- Material dialog (215) ----------------------------------------------------
constexpr int IDC_MAT_SMOOTH = 1060;
constexpr int IDC_MAT_DIFFUSE_SWATCH = 1120;
constexpr int IDC_MAT_SPECULAR_SWATCH = 1121;
constexpr int IDC_MAT_AMBIENT_SWATCH = 1122;
constexpr int IDC_MAT_DIFFUSE = 1123;
constexpr int IDC_MAT_SPECULAR = 1124;
constexpr int IDC_MAT_AMBIENT = 1125;
constexpr int IDC_MAT_SHININESS = 1126;
constexpr int IDC_MAT_TRANSPARENCY = 1127;
constexpr int IDC_MAT_MATERIAL_NAME = 1128;
constexpr int IDC_MAT_OUTLINE = 1140;
constexpr int IDC_MAT_LINE_DENSITY = 1141;
constexpr int IDC_MAT_OBJECT_NAME = 1142;
constexpr int IDC_MAT_INTERSECT = 1144;
constexpr int IDC_MAT_OUTLINE_SWATCH = 1156;
constexpr int IDC_MAT_INTERSECT_SWATCH = 1158;
constexpr int IDC_MAT_SEGMENT_CHAOS = 1161;
constexpr int IDC_MAT_OUTLINE_WIDTH = 1162;
constexpr int IDC_MAT_SEGMENT_LENGTH = 1163;
constexpr int IDC_MAT_INTERSECT_WIDTH = 1165;
constexpr int IDC_MAT_RED_CHAOS = 1176;
constexpr int IDC_MAT_GREEN_CHAOS = 1177;
constexpr int IDC_MAT_BLUE_CHAOS = 1178;
constexpr int IDC_MAT_LENGTH = 1179;
constexpr int IDC_MAT_WIDTH = 1180;
constexpr int IDC_MAT_ANGLE = 1181;
constexpr int IDC_MAT_DENSITY = 1182;
constexpr int IDC_MAT_LIGHTNESS = 1183;

// --- Scene parameter dialog (231) ---------------------------------------------
constexpr int IDC_SCENE_BACKGROUND = 1140;
constexpr int IDC_SCENE_FRAME_COUNT = 1141;
constexpr int IDC_SCENE_SWATCH = 1175;
constexpr int IDC_SCENE_RED_CHAOS = 1176;
constexpr int IDC_SCENE_GREEN_CHAOS = 1177;
constexpr int IDC_SCENE_BLUE_CHAOS = 1178;
constexpr int IDC_SCENE_LENGTH = 1179;
constexpr int IDC_SCENE_WIDTH = 1180;
constexpr int IDC_SCENE_ANGLE = 1181;
constexpr int IDC_SCENE_DENSITY = 1182;
constexpr int IDC_SCENE_LIGHTNESS = 1183;

// --- Camera property dialog (216) ---------------------------------------------
constexpr int IDC_CAMERA_PLACE_TARGETS = 1060;
constexpr int IDC_CAMERA_NAME = 1115;

// --- Camera keyframe dialog (217) ---------------------------------------------
constexpr int IDC_CAMKEY_FOV = 1116;
constexpr int IDC_CAMKEY_POS_X = 1141;
constexpr int IDC_CAMKEY_POS_Y = 1168;
constexpr int IDC_CAMKEY_POS_Z = 1169;
constexpr int IDC_CAMKEY_TARGET_X = 1170;
constexpr int IDC_CAMKEY_TARGET_Y = 1171;
constexpr int IDC_CAMKEY_TARGET_Z = 1172;
constexpr int IDC_CAMKEY_CONTINUANCE = 1173;

// --- Light property dialog (218) ----------------------------------------------
constexpr int IDC_LIGHT_ON = 1060;
constexpr int IDC_LIGHT_NAME = 1117;
constexpr int IDC_LIGHT_COLOR = 1118;
constexpr int IDC_LIGHT_SWATCH = 1119;

// --- Select camera dialog (223) -----------------------------------------------
constexpr int IDC_SELECT_CAMERA_LIST = 1012;

// --- SWF export dialog (233) --------------------------------------------------
constexpr int IDC_SWF_CURRENT_FRAME = 1060;
constexpr int IDC_SWF_SEGMENT = 1061;
constexpr int IDC_SWF_STROKES = 1062;
constexpr int IDC_SWF_BROWSE = 1140;
constexpr int IDC_SWF_FILE_NAME = 1141;
constexpr int IDC_SWF_WIDTH = 1164;
constexpr int IDC_SWF_HEIGHT = 1165;
constexpr int IDC_SWF_START_FRAME = 1166;
constexpr int IDC_SWF_END_FRAME = 1167;

// --- JPEG settings dialog (204) -----------------------------------------------
constexpr int IDC_JPEG_STROKES = 1060;
constexpr int IDC_JPEG_WIDTH = 1086;
constexpr int IDC_JPEG_HEIGHT = 1087;
constexpr int IDC_JPEG_QUALITY_SLIDER = 1088;
constexpr int IDC_JPEG_QUALITY_TEXT = 1089;

// --- Result window (224) ------------------------------------------------------
constexpr int IDC_VECTOR_RESULT = 1135;

}  // namespace dlg
