# Every upper instruction of the VU once, in its COP2 macro form; the low 25 bits of each word
# are the micro-mode upper word.
vaddx.yzw $vf11, $vf9, $vf25x
vaddy.xy $vf2, $vf4, $vf6y
vaddz.xyzw $vf19, $vf3, $vf13z
vaddw.x $vf3, $vf27, $vf26w
vsubx.xyzw $vf8, $vf5, $vf27x
vsuby.yzw $vf27, $vf7, $vf14y
vsubz.xyzw $vf21, $vf3, $vf25z
vsubw.w $vf8, $vf2, $vf8w
vmaddx.zw $vf14, $vf9, $vf7x
vmaddy.zw $vf10, $vf11, $vf6y
vmaddz.x $vf19, $vf12, $vf23z
vmaddw.zw $vf18, $vf4, $vf3w
vmsubx.xy $vf7, $vf31, $vf27x
vmsuby.w $vf15, $vf29, $vf23y
vmsubz.x $vf8, $vf11, $vf15z
vmsubw.xy $vf19, $vf19, $vf31w
vmaxx.zw $vf24, $vf28, $vf18x
vmaxy.y $vf3, $vf7, $vf26y
vmaxz.yw $vf25, $vf21, $vf9z
vmaxw.xyz $vf14, $vf2, $vf4w
vminix.xy $vf19, $vf20, $vf21x
vminiy.x $vf20, $vf31, $vf29y
vminiz.yw $vf27, $vf5, $vf17z
vminiw.w $vf23, $vf4, $vf3w
vmulx.xz $vf21, $vf28, $vf18x
vmuly.yw $vf29, $vf22, $vf1y
vmulz.yw $vf12, $vf10, $vf7z
vmulw.y $vf2, $vf13, $vf18w
vmulq.xz $vf24, $vf15, $Q
vmaxi.y $vf30, $vf31, $I
vmuli.y $vf15, $vf25, $I
vminii.xz $vf27, $vf27, $I
vaddq.y $vf12, $vf24, $Q
vmaddq.z $vf3, $vf11, $Q
vaddi.yw $vf22, $vf14, $I
vmaddi.w $vf27, $vf11, $I
vsubq.xyz $vf1, $vf9, $Q
vmsubq.xyz $vf12, $vf20, $Q
vsubi.yzw $vf31, $vf3, $I
vmsubi.xz $vf26, $vf25, $I
vadd.yzw $vf13, $vf6, $vf30
vmadd.x $vf13, $vf3, $vf12
vmul.x $vf7, $vf28, $vf10
vmax.xyzw $vf11, $vf3, $vf6
vsub.xy $vf19, $vf9, $vf6
vmsub.z $vf20, $vf1, $vf4
vmini.yzw $vf20, $vf24, $vf9
vopmsub.xyz $vf9, $vf22, $vf23
vaddax.yw $ACC, $vf7, $vf7x
vadday.w $ACC, $vf30, $vf30y
vaddaz.xy $ACC, $vf9, $vf6z
vaddaw.y $ACC, $vf16, $vf30w
vsubax.xyz $ACC, $vf1, $vf13x
vsubay.xyz $ACC, $vf9, $vf1y
vsubaz.xyz $ACC, $vf5, $vf16z
vsubaw.z $ACC, $vf10, $vf22w
vmaddax.zw $ACC, $vf21, $vf14x
vmadday.xz $ACC, $vf12, $vf15y
vmaddaz.xyz $ACC, $vf14, $vf12z
vmaddaw.xyzw $ACC, $vf22, $vf1w
vmsubax.w $ACC, $vf17, $vf30x
vmsubay.xy $ACC, $vf22, $vf28y
vmsubaz.z $ACC, $vf23, $vf5z
vmsubaw.z $ACC, $vf14, $vf30w
vmulax.zw $ACC, $vf13, $vf30x
vmulay.yzw $ACC, $vf0, $vf30y
vmulaz.xz $ACC, $vf5, $vf7z
vmulaw.y $ACC, $vf12, $vf30w
vitof0.xz $vf5, $vf21
vftoi0.y $vf5, $vf25
vitof4.y $vf1, $vf8
vftoi4.zw $vf9, $vf29
vitof12.y $vf22, $vf30
vftoi12.xyzw $vf1, $vf8
vitof15.xz $vf8, $vf6
vftoi15.xyzw $vf13, $vf12
vaddaq.xyz $ACC, $vf13, $Q
vsubaq.xyz $ACC, $vf20, $Q
vmaddaq.xy $ACC, $vf8, $Q
vmsubaq.xyz $ACC, $vf29, $Q
vmulaq.yw $ACC, $vf9, $Q
vaddai.y $ACC, $vf11, $I
vsubai.zw $ACC, $vf9, $I
vmaddai.xy $ACC, $vf7, $I
vmsubai.xyz $ACC, $vf30, $I
vmulai.w $ACC, $vf15, $I
vadda.xyz $ACC, $vf6, $vf28
vsuba.xy $ACC, $vf4, $vf28
vmadda.yw $ACC, $vf12, $vf17
vmsuba.xyz $ACC, $vf30, $vf15
vmula.yw $ACC, $vf16, $vf12
vabs.xz $vf7, $vf26
vclipw.xyz $vf20, $vf4w
vopmula.xyz $ACC, $vf15, $vf27
vnop
